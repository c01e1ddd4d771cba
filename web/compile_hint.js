//# allFunctionsCalledOnLoad
// The first line of addrmodes.js (the build puts it there): a compile hint. The browser compiles
// all of the program's glue as it loads the file, off the page's thread, instead of each function
// on the page's thread at its first call; the glue's functions nearly all run at the program's
// start, on the way to its first frame.
