#include "compare/verify_contents.h"
#include "context.h"
#include "../ui/editor.h"
