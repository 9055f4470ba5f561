*Names: %XX escapes
NAME
OBJSENSE
    MAX
ROWS
 N obj
 L plant1
 L plant2
 L plant3
COLUMNS
    x obj 3
    x plant1 1
    x plant3 3
    y obj 5
    y plant2 2
    y plant3 2
    f obj 0
RHS
    RHS plant1 4
    RHS plant2 12
    RHS plant3 18
BOUNDS
 FR BND f
ENDATA
