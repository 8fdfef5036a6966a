#pragma once

// Steps of the model factory that tests reach directly.

#include <RivoraRendering/Scene3DNode.h>

#include <QList>

namespace rivora::scene3d {

// Stretches the equipment model of a riser (the model node's last child) in
// y from the height the model was built to (`modelHeight`, what its builder
// answered) to the riser's height, and returns the stretched height. The
// builder's own height is the right divisor: it may differ from the
// profile's (a builder raises a height below its smallest, or one that is
// not finite). A model height that is zero, negative or not finite leaves
// the model as built.
double stretchRiserModel(Scene3DNode* modelNode, double modelHeight, double riserHeight);

// a + k·by for k = 0, 1, … (each one fused multiply-add) while below
// `through`, then `through` itself when a value meets it exactly.
QList<double> stride(double from, double through, double by);

} // namespace rivora::scene3d
