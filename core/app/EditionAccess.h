#pragma once
// The edition code of the installed resource package lives in the device
// record. Code below the device layer reads it through this accessor; the
// device layer points the accessor at its record once that exists. Until then
// (and after SetEditionCodeReader(nullptr)) the code is -1: no package.

using EditionCodeReader = int (*)();

// Installs the function that answers the current edition code (null: none).
void SetEditionCodeReader(EditionCodeReader reader);
// The current edition code, -1 when no reader is installed.
int CurrentEditionCode();
