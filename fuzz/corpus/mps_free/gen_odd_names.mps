*Names: %XX escapes
NAME
ROWS
 N obj
 L R1
 L R1_1
COLUMNS
    a%20b R1 1
    C0 R1 1
    dup R1_1 1
    C3 R1_1 1
    C4 obj 0
    st obj 0
    %32x obj 0
RHS
    RHS R1 1
    RHS R1_1 1
BOUNDS
 UP BND a%20b 1
 UP BND C0 1
 UP BND dup 1
 UP BND C3 1
 UP BND C4 1
 UP BND st 1
 UP BND %32x 1
ENDATA
