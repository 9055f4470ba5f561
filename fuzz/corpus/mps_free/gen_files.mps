*Names: %XX escapes
NAME rich
OBJSENSE
    MAX
ROWS
 N obj
 L c[0]
 E eq.1
 L le
 G ge
 N R4
 L empty
 G wide_range
 G subnormal_range
 L negative_subnormal_range
 L R1
 L R10
 L plant1
 L plant2
 L plant3
 L ic.1
 G ic2
COLUMNS
    x[1].a obj 1.5
    x[1].a c[0] 1
    x[1].a eq.1 1
    x[1].a R4 1
    x[1].a subnormal_range 1
    x[1].a negative_subnormal_range 1
    x[1].a R1 1
    x[1].a plant1 1
    x[1].a plant3 3
    x[1].a ic.1 2
    MARKER 'MARKER' 'INTORG'
    y(2) obj -2
    y(2) c[0] 2
    y(2) wide_range 1e-300
    y(2) R1 1
    y(2) plant2 2
    y(2) plant3 2
    z.3 obj 0.30000000000000004
    z.3 c[0] 0
    z.3 R10 1
    z.3 ic.1 -1
    MARKER 'MARKER' 'INTEND'
    s le 3
    s R10 1
    MARKER 'MARKER' 'INTORG'
    n{4} obj 3
    n{4} le 1
    MARKER 'MARKER' 'INTEND'
    f ge 1
    f ic2 1
    %66x obj -0
    %66x ge 1
    neg obj 1e-07
    neg ge 1
    nz ge -1
    MARKER 'MARKER' 'INTORG'
    on obj 0
    w_ obj 2
    w_ eq.1 -1
    w_ R4 1
    wide wide_range 7
    MARKER 'MARKER' 'INTEND'
    sinf wide_range 1
    a%20b obj 0
    C0 obj 0
    dup obj 0
    C16 obj 0
    C17 obj 0
    st obj 0
    %32x obj 0
    x obj 3
    y obj 5
    C22 obj 0
    plant1 obj 0
RHS
    RHS obj -12.75
    RHS c[0] 1.1
    RHS eq.1 4
    RHS le 20
    RHS ge -1.5
    RHS empty 2
    RHS wide_range 1e-10
    RHS negative_subnormal_range -0
    RHS R1 1
    RHS R10 1
    RHS plant1 4
    RHS plant2 12
    RHS plant3 18
    RHS ic.1 5
    RHS ic2 -3
RANGES
    RNG c[0] 8.4
    RNG empty 1
    RNG wide_range 10000000000
    RNG subnormal_range 5e-324
    RNG negative_subnormal_range 5e-324
BOUNDS
 UP BND x[1].a 10
 BV BND y(2)
 LO BND z.3 -5
 UP BND z.3 7
 SC BND s 8
 LO BND s 2
 SC BND n{4} 5
 LO BND n{4} 1
 FR BND f
 FX BND %66x 3.25
 MI BND neg
 UP BND neg -2
 LO BND nz 0
 UP BND nz -2
 BV BND on
 LO BND w_ -3
 PL BND w_
 BV BND wide
 SC BND sinf 1e+30
 LO BND sinf 1
 UP BND a%20b 1
 UP BND C0 1
 UP BND dup 1
 UP BND C16 1
 UP BND C17 1
 UP BND st 1
 UP BND %32x 1
 FR BND C22
 UP BND plant1 1
*@ BV BND wide
*@ PL BND wide
SOS
 S1 SOS sos0
    sos0 x[1].a 1
    sos0 w_ 2
 S2 SOS sos1
    sos1 s 0.5
    sos1 n{4} 1.5
    sos1 z.3 2.5
QUADOBJ
    x[1].a x[1].a 3
    x[1].a y(2) 0.75
    z.3 z.3 -1
INDICATORS
 IF ic.1 on 1
 IF ic2 on 0
ENDATA
