\Names: %XX escapes
\Problem name: rich
Maximize
 obj: 1.5 x%5B1%5D.a - 2 y(2) + 0.30000000000000004 z.3 + 0 s + 3 n{4} + 0 f - 0 fx + 1e-07 neg + 0 nz + 0 on + 2 w_ + 0 wide + 0 sinf + [ 3 x%5B1%5D.a ^ 2 + 1.5 x%5B1%5D.a * y(2) - z.3 ^ 2 ] / 2 + 12.75 %~const
Subject To
 c%5B0%5D: x%5B1%5D.a + 2 y(2) + 0 z.3 - %~range.0 = 0
 eq.1: x%5B1%5D.a - w_ = 4
 le: 3 s + n{4} <= 20
 ge: f + fx + neg - nz >= -1.5
 R4: x%5B1%5D.a + w_ >= -1e30
 empty: 0 %~const - %~range.5 = 0
 wide_range: 1e-300 y(2) + 7 wide + sinf - %~range.6 = 0
 subnormal_range: x%5B1%5D.a - %~range.7 = 0
 negative_subnormal_range: x%5B1%5D.a - %~range.8 = 0
 ic.1: on = 1 -> 2 x%5B1%5D.a - z.3 <= 5
 ic2: on = 0 -> f >= -3
Bounds
 %~const = 1
 -7.3 <= %~range.0 <= 1.1
 1 <= %~range.5 <= 2
 1e-10 <= %~range.6 <= 10000000000
 0 <= %~range.7 <= 5e-324
 -5e-324 <= %~range.8 <= -0
 x%5B1%5D.a <= 10
 -5 <= z.3 <= 7
 2 <= s <= 8
 1 <= n{4} <= 5
 f free
 fx = 3.25
 -inf <= neg <= -2
 0 <= nz <= -2
 w_ >= -3
 sinf >= 1
\@ 0 <= wide <= +inf
Generals
 z.3 n{4} w_
Binaries
 y(2) on wide
Semi-continuous
 s n{4} sinf
SOS
 sos0: S1:: x%5B1%5D.a:1 w_:2
 sos1: S2:: s:0.5 n{4}:1.5 z.3:2.5
End
