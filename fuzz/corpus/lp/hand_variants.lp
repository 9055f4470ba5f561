\Problem name: variants
Maximize
 \* a block comment
   over two lines *\ obj: 2 x[1] + 3 y(2).b - z
   + 1.5 + [ 2 x[1] ^ 2 + 3 x[1] * y(2).b ] / 2
Subject To
 c1: x[1] + y(2).b
     + z <= 10  \ continued over lines
 -R2: 2 <= x[1] - z <= 5
 3 >= y(2).b
 c4: x[1] + x[1] + 0 z = 4
 ic: b = 1 -> x[1] + z <= 3
Bounds
 x[1] <= 40
 -inf <= z <= +infinity
 y(2).b >= -5
 -5 <= w <= 3
 v = 2
 u free
 t <= -1
 b <= 1
Generals
 g1 g2
Binaries
 b
Semi-continuous
 sc g2
SOS
 s1: S1:: x[1]:1 z:2
 S2:: w:1.5 v:2.5 u:3.5
End
