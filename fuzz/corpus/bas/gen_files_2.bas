NAME rich
 UL x[1].a
 XL s c[0]
 UL n{4}
 XL neg eq.1
 UL nz
 XU wide le
 UL sinf
 XL dup R4
 UL C16
 XL %32x empty
 UL x
 XU plant1 wide_range
 XL x[1].a negative_subnormal_range
 XL x[1].a R1
 XU x[1].a R10
 XL x[1].a plant2
 XL x[1].a plant3
 UL x[1].a
ENDATA
