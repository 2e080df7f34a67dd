#include "core/files/uploader.h"
