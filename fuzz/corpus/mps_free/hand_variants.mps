* free MPS from another writer
NAME free model
OBJSENSE MAXIMIZE
ROWS
 N obj
 L lim
 G low
 N spare
 E fix
COLUMNS
 x obj 1 lim 1
 x low 1
 y obj 1 lim 1
 y spare 4
 z fix 1 obj 0.5
 s lim 1
RHS
 lim 10 obj -2.5
 low 1
RANGES
 RNG lim 4 low -3
BOUNDS
 UP BND x -1
 LO BND y -4
 UP BND y -1
 SC BND s 6
ENDATA
