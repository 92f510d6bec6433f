#pragma once

// Marks the calls of the in-process Still Image and kernel layer that code
// outside the library may use: the platform calls themselves and the test
// bench that fills the layer with devices and drives it.
#define STI_API __attribute__((visibility("default")))
