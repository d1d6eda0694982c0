// Standard input, output and error that are really open. A program started with one of them
// closed (`<&-`) would hand that number to the next descriptor it opens: the key reader
// would then read an event object's wake-ups, or the printed file name would go into
// whatever file took descriptor 1.
#pragma once

namespace orvane {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is not open. Call first thing
// in main(), before anything else opens a descriptor.
void EnsureStandardDescriptors();

}  // namespace orvane
