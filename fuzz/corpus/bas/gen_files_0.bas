NAME rich
 XL y(2) c[0]
 UL z.3
 XU f le
 UL fx
 XL on ge
 UL w_
 XL C13 R4
 UL C0
 XU C17 wide_range
 UL st
 XL y subnormal_range
 UL C22
 LL negative_subnormal_range
 UL R10
 LL plant1
 LL plant2
ENDATA
