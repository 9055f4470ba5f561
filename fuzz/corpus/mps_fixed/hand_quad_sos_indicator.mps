NAME          QSOS
OBJNAME
    PROFIT
ROWS
 N  SPARE
 N  PROFIT
 L  LIM 1
 G  LOW 2
 E  IND ROW
COLUMNS
    X 1       PROFIT    1.5            LIM 1     1
    X 2       PROFIT    -2             LOW 2     1e-3
    X 3       LIM 1     -1             IND ROW   2
    Z         PROFIT    0
RHS
    RHS       LIM 1     1e1            LOW 2     -.5
    RHS       PROFIT    3              IND ROW   1
RANGES
    RNG       LOW 2     2.25
BOUNDS
 LO BND       X 1       -1
 UP BND       X 2       -3
 SC BND       X 3       40
 FX BND       Z         1
 BV BND       Z
SOS
 S1 SOS       SET 1
    SET 1     X 1       1
    SET 1     X 2       2
 S2 SOS       SET 2
    SET 2     X 3       1
QUADOBJ
    X 1       X 1       2
    X 1       X 2       -0.5
INDICATORS
 IF IND ROW   Z         1
ENDATA
