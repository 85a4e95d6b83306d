// The program's entry: the greeting on 1 April 2008, the application on every other day.
#pragma once

// Always 0.
int programEntry();
