// Everything a plugin compiles against.
#pragma once
#include "export.h"
#include "handle.h"
#include "cvar.h"
#include "game.h"
#include "plugin.h"
