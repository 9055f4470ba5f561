\Names: %XX escapes
Maximize
 obj: 3 x + 5 y + 0 f
Subject To
 plant1: x <= 4
 plant2: 2 y <= 12
 plant3: 3 x + 2 y <= 18
Bounds
 f free
End
