// Numbers of the resources the window layer itself needs, shared with the
// resource script. The pictures keep the numbers the layouts give them.
#pragma once

// The caption picture used when there is no readable cap.bmp.
#define FENDRILL_BUILT_IN_CAPTION 3000
