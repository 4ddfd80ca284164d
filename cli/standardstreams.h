#pragma once

// Makes the standard streams carry the companion's bytes unchanged. On Windows all three go to
// binary mode, so that a row's line feed is not widened to CR LF (a CSV row would end in
// CR CR LF) and a Ctrl-Z byte does not end a piped list of names, and a console is switched to
// UTF-8 for the rest of the run, so that Japanese text shows as text. Elsewhere the streams
// already behave so and nothing is done. Call it once, before anything is read or written.
void PrepareStandardStreams();
