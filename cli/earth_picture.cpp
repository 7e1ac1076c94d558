#include "cli/earth_picture.h"
