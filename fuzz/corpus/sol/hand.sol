# Solution for model files
# Objective value = 1e+20
x[1].a 1
y(2) -0
C0 1.5e-300
  st	2
plant1 -1.23457e+88
f 4.9e-324
