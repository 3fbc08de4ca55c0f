// A quarter of a ring, inner radius 1, outer radius 2, in the plane:
// held on its two symmetry lines, loaded on its inner or outer circle.
// Quadrangles, 16 through the wall, graded towards the inner face where
// the stress changes fastest, and 40 around the quarter.
h = 0.1;
Point(1) = {0, 0, 0, h};
Point(2) = {1, 0, 0, h};
Point(3) = {2, 0, 0, h};
Point(4) = {0, 2, 0, h};
Point(5) = {0, 1, 0, h};
Line(1) = {2, 3};
Circle(2) = {3, 1, 4};
Line(3) = {4, 5};
Circle(4) = {5, 1, 2};
Curve Loop(1) = {1, 2, 3, 4};
Plane Surface(1) = {1};
Transfinite Curve{1} = 17 Using Progression 1.1;
Transfinite Curve{3} = 17 Using Progression 1/1.1;
Transfinite Curve{2, 4} = 41;
Transfinite Surface{1};
Recombine Surface{1};
Physical Surface("wall") = {1};
Physical Curve("xaxis") = {1};
Physical Curve("outer") = {2};
Physical Curve("yaxis") = {3};
Physical Curve("inner") = {4};
