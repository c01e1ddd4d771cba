// The script scorm_package.js, which the page loads at the first "save for the course": the maker
// of the SCORM package (scorm_package.js, with fflate), left where the page takes it up.
import { offerScormPackage } from "./globals.js";
import { PackageName, scormPackage } from "./scorm_package.js";

offerScormPackage({ PackageName, scormPackage });
