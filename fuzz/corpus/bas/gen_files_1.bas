NAME rich
 XL x[1].a c[0]
 UL y(2)
 XU n{4} eq.1
 UL f
 XL nz le
 UL on
 XU sinf ge
 UL C13
 XL C16 R4
 UL C17
 XU x empty
 UL y
 LL wide_range
 UL subnormal_range
 LL negative_subnormal_range
 UL R1
 LL R10
 UL plant1
 LL plant2
 UL plant3
ENDATA
