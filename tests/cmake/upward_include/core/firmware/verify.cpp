#include "core/firmware/verify.h"
#include "resources/rom/rom_directory.h"
