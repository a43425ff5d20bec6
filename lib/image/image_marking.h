// The stamp the acquisition waits put into each raw image when the record asks for it.
#pragma once

#include "dax_dependent.h"

namespace dax {

// With markras set, seven copies of the digit rascnt mod 10 at (markrasx, markrasy), value 200;
// with markbin set, rascnt in bytes 4 to 7, most significant first; rows are the record's
// width in bytes. rascnt advances when either mark is made.
void mark_acquired_image(Dependent &dd, unsigned char *image);

} // namespace dax
