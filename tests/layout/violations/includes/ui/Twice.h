// The same header name in two folders.
#pragma once
