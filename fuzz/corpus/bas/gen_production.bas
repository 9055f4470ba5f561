NAME
 XU x plant2
 XU y plant3
ENDATA
