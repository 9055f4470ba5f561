NAME rich
 XL x[1].a c[0]
 UL y(2)
 XU n{4} eq.1
 UL f
 XL nz le
 UL on
 XU sinf ge
 UL a%20b
 XL C16 R4
 UL C17
 XU x empty
 UL y
 XL x[1].a wide_range
 XU x[1].a subnormal_range
 XL x[1].a negative_subnormal_range
 XU x[1].a R1
 XL x[1].a R10
 XU x[1].a plant1
 XL x[1].a plant2
 XU x[1].a plant3
ENDATA
