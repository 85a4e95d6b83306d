// The program's entry point: the greeting on 1 April 2008, the application on every other day.
#include "ui/program_entry.h"

#include "app/greeting.h"
#include "ui/run_application.h"

int programEntry() {
    struct DateStamp today;
    DateStamp(&today);
    // Where the greeting's window or font cannot be had, the application starts instead.
    if (today.ds_Days != GREETING_DAY || !showGreeting()) runApplication();
    return 0;
}
