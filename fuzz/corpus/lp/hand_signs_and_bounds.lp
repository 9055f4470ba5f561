min
 cost: - 0.5 a + 1e-3 b - c + 4 - [ a * b - 2 c ^ 2 ] / 4
st
 r1: a + b >= -inf
 r2: 3 a - 2 b =< 7
 r3: -1 <= c - a <= 1e+30
 r4: 0 a = 0
 r5: 2 >= a
 r6: a + 5 >= 1
 ind: c = 0 -> a - b >= -2
  c = 1 -> b <= 4
bounds
 a >= -1e30
 b <= 1e19
 -infinity <= c <= 1
 2 >= d >= -2
integers
 d
binary
 c
semis
 a
sos
 S2:: a:1 b:2 d:3
end
