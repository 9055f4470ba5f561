NAME          FIXEDMPS
* names with blanks need fixed columns
OBJSENSE
    MAX
ROWS
 N  COST
 E  BAL ONE
 E  BAL TWO
 L  CAP
 G  DEM
COLUMNS
    X ONE     COST      1              BAL ONE   2
    X ONE     CAP       1
    MARKER                 'MARKER'                 'INTORG'
    Y         COST      2              BAL TWO   1
    MARKER                 'MARKER'                 'INTEND'
    A         CAP       1              DEM       1
    B         CAP       1
    C         CAP       1
    D         CAP       1
    F         DEM       -1
RHS
    RHS1      COST      -10            BAL ONE   4
    RHS1      BAL TWO   6              CAP       8
RANGES
    RNG       BAL ONE   3              BAL TWO   -2
BOUNDS
 UP BND1      X ONE     5
 MI BND1      A
 PL BND1      B
 BV BND1      C
 LI BND1      D         2
 UI BND1      D         9
 FR BND1      F
ENDATA
