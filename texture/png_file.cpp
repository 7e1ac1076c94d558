#include "texture/png_file.h"
