\Names: %XX escapes
Minimize
 obj: 0 a%20b + 0 C0 + 0 dup + 0 C3 + 0 C4 + 0 %73t + 0 %32x
Subject To
 R1: a%20b + C0 <= 1
 R1_1: dup + C3 <= 1
Bounds
 a%20b <= 1
 C0 <= 1
 dup <= 1
 C3 <= 1
 C4 <= 1
 %73t <= 1
 %32x <= 1
End
