* a basis
NAME files
 XU x[1].a c[0]
 XL y(2) eq.1
 UL z.3
 LL s
 BS n{4}
 UL le
 LL ge
 XU plant1 plant1
 LL plant1
 UL R4
ENDATA
