#pragma once

// Marks the classes and members that hosts of the library link against; the
// library is built with hidden visibility, so everything else stays internal.
#define TELVANIC_API __attribute__((visibility("default")))
