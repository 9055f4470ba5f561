Minimize
 obj: 0 C0_1 + 0 C0 + 0 dup + 0 C3 + 0 C4 + 0 C5 + 0 C6
Subject To
 R1: C0_1 + C0 <= 1
 R1_1: dup + C3 <= 1
Bounds
 C0_1 <= 1
 C0 <= 1
 dup <= 1
 C3 <= 1
 C4 <= 1
 C5 <= 1
 C6 <= 1
End
