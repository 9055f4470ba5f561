# Solution
# Objective value = 36
x 2
y 6
f 0
