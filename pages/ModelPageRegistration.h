#pragma once
// Registers the model pages with the main window (the 4720K page for its
// edition, the byte-frame page for every other), and the keeping of the
// edition across a language switch.
void RegisterModelPages();
