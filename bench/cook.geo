// Cook's membrane: the tapered panel (0, 0), (48, 44), (48, 60), (0, 44),
// clamped on the left, a shear on the right edge; the point (48, 52) of
// the published deflection is a node of every mesh.
h = 4;
Point(1) = {0, 0, 0, h};
Point(2) = {48, 44, 0, h};
Point(3) = {48, 52, 0, h};
Point(4) = {48, 60, 0, h};
Point(5) = {0, 44, 0, h};
Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {3, 4};
Line(4) = {4, 5};
Line(5) = {5, 1};
Curve Loop(1) = {1, 2, 3, 4, 5};
Plane Surface(1) = {1};
Physical Surface("panel") = {1};
Physical Curve("left") = {5};
Physical Curve("right") = {2, 3};
