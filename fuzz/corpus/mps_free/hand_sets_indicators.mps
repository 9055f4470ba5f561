NAME sets and indicators
OBJSENSE
    MIN
OBJNAME cost
ROWS
 N cost
 L c1
 G c2
 E c3
 L ind1
COLUMNS
    MARKER 'MARKER' 'INTORG'
 i1 cost 1 c1 1
 i2 c2 1
    MARKER 'MARKER' 'INTEND'
 x c1 2 c2 -1
 x ind1 1 c3 1
 b cost 0
RHS
 RHS c1 4 c2 -inf
 c3 1e3
 ind1 2.5
RANGES
 c3 -1.5
BOUNDS
 LI BND i1 -3
 UI BND i1 3
 BV BND b
 MI BND x
 PL BND x
 FR BND i2
 UP BND x 1E+2
SOS
 S1 SOS s1 1
 s1 i1:1 x:2
 S2 sos2
 i2 1.5
 x 2.5
INDICATORS
 IF ind1 b 0
ENDATA
