// The PNG reader's code for a build without libstb (MinGW): libstb-dev's header, compiled once.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
