NAME rich
 XL y(2) c[0]
 UL z.3
 XU f le
 UL %66x
 XL on ge
 UL w_
 XL a%20b R4
 UL C0
 XU C17 wide_range
 UL st
 XL y subnormal_range
 UL C22
 XL x[1].a negative_subnormal_range
 XU x[1].a R10
 XL x[1].a plant1
 XL x[1].a plant2
 LL x[1].a
ENDATA
