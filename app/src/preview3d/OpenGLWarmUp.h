#pragma once

namespace tarvelo {

// Loads the OpenGL driver once, on a thread of the pool, a moment after the
// program's first window shows: the 3D view then finds it loaded. A software
// renderer takes 100-200 ms to load, which the 3D view's first opening kept
// the window waiting for. Does nothing where the platform has no OpenGL.
// The pool's threads are waited for before the application goes.
void warmUpOpenGLSoon();

} // namespace tarvelo
