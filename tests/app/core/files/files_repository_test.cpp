#include "core/files/files_repository.h"
