// submit/submit.h -- tslSubmit, the conversion of escapes in Code text, and the output-and-log
// display that tslSubmit, tslReportLastRun and a failed submit task show.
//
// The text passes work in place on a zero-terminated byte text with CR LF line ends; each one
// moves every byte at most once, so that a log of many megabytes costs one pass per clean-up.
#ifndef TESSEL_SUBMIT_H
#define TESSEL_SUBMIT_H

// tslSubmit[Path -> p, Code -> c, SASResults -> {...}, SASOutputSize -> {w, h}, SASLogSize -> {w, h}]:
// runs the program in the SAS session and writes the whole answer.
void extSubmitSASProgram(void);
// The whole answer of a submit that SAS reports as failed (code nRC, detail nDetail): the message
// under TSLSubmit, then the failed run's results when the call asked for any (a display that fails
// has written its own internal error), else $ErrorDetected; ended.
void answerSubmitFailure(int nRC, int nDetail);

// Rewrites the escapes of Code text in place: backslash "012" becomes a line feed and three
// blanks (same length), backslash "011" one blank (the text becomes three bytes shorter). A null
// text is ignored.
void convertCodeEscapes(char *pszText);

// Reads the print-to listing and log, cleans them and writes the answer: a Column of the output
// item and the log item (both with bReportAll, else as m_bShowSASOutput and m_bShowSASLog say),
// preceded by Tessel::ERRORKeywordFoundInLog when bErrorFlag is set. The packet is not ended on
// success (1); on failure (0) the whole answer has been written and ended (the internal error, or
// a wait for another program's operation that the user cancelled).
int showOutputAndLog(int bErrorFlag, int bReportAll);

// Writes the four options of every text cell of the display.
void putTextCellOptions(void);

// The clean-up passes. Each touches only lines that end with CR LF.
void alignSASSystemTitles(char *pszText); // a line holding "The SAS System" starts with it
void sanitizeListingText(char *pszText);  // bytes a text cell cannot show become '|' (see the file)
void trimLogToUserProgram(char *pszText); // keeps the user's program between the SAS side's markers

#endif
