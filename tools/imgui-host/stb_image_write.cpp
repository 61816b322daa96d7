// The PNG writer's code for a build without libstb (MinGW): libstb-dev's header, compiled once.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
