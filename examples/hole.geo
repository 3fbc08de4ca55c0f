// A square plate, 20 x 20, with a central hole of radius 1, pulled in x:
// the quarter x >= 0, y >= 0, held on its two symmetry lines.
// Quadrangles, graded towards the hole where the stress peaks.
a = 1;    // hole radius
b = 10;   // half width
nc = 9;   // nodes along each eighth of the hole
nr = 15;  // nodes from the hole to the outer edge
q = 1.3;  // radial growth of the elements

Point(1) = {0, 0, 0};
Point(2) = {a, 0, 0};
Point(3) = {a*Cos(Pi/4), a*Sin(Pi/4), 0};
Point(4) = {0, a, 0};
Point(5) = {b, 0, 0};
Point(6) = {b, b, 0};
Point(7) = {0, b, 0};

Circle(1) = {2, 1, 3};
Circle(2) = {3, 1, 4};
Line(3) = {2, 5};
Line(4) = {5, 6};
Line(5) = {6, 3};
Line(6) = {6, 7};
Line(7) = {7, 4};

Curve Loop(1) = {3, 4, 5, -1};
Plane Surface(1) = {1};
Curve Loop(2) = {-5, 6, 7, -2};
Plane Surface(2) = {2};

Transfinite Curve{1, 2, 4, 6} = nc;
Transfinite Curve{3} = nr Using Progression q;
Transfinite Curve{5, 7} = nr Using Progression 1/q;
Transfinite Surface{1, 2};
Recombine Surface{1, 2};

Physical Surface("plate") = {1, 2};
Physical Curve("left") = {7};
Physical Curve("bottom") = {3};
Physical Curve("right") = {4};
Physical Curve("hole") = {1, 2};
