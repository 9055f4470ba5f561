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
 XL 2x empty
 UL x
 XU plant1 wide_range
 LL negative_subnormal_range
 LL R1
 UL R10
 LL plant2
 LL plant3
ENDATA
