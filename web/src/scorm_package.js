// The page as a SCORM 1.2 package, the zip a learning system (Moodle's SCORM activity, and the
// others) takes as an activity of a course: the page's folder as `make web` writes it, with an
// imsmanifest.xml at its root that names the page as the one SCO of one organization, and lists
// every file. `make scorm` makes build/addrmodes-scorm12.zip with it (web/scorm_package.mjs), and
// the page's button "save for the course" the same package with the text in use (the page loads
// it as scorm_package.js). The zip is made by fflate.
import { strToU8, strFromU8, zipSync } from "fflate";
import { withoutSourceMap } from "../one_file_page.mjs";
import { packagedFiles, PageFiles } from "./page_files.js";

export const PackageName = "addrmodes-scorm12.zip";
export const Title = "Методы адресации";
export const Language = "ru";
export const LaunchPage = "index.html";

// The files of the page's folder (build/web) as `make web` writes them, but for the installed
// page's (the learning system serves the package as it will) and the one file (addrmodes.html):
// the package holds what it is made of. wm.h, the theory text, is left out where there is none.
export const PackagedFiles = packagedFiles();
const Optional = PageFiles.theory;
// Already compressed: stored as they are.
const Compressed = [".woff2"];

export const ManifestName = "imsmanifest.xml";

const escapeXml = (text) => text.replace(/[<>&"']/g, (ch) => `&#${ch.charCodeAt(0)};`);

// The manifest of a package of `files` (the names in it, the manifest aside): SCORM 1.2 content
// packaging, its title and language in the package's metadata.
export function manifest(files) {
    const title = escapeXml(Title);
    const listed = files.map((name) => `      <file href="${escapeXml(name)}"/>\n`).join("");
    return `<?xml version="1.0" encoding="UTF-8"?>
<manifest identifier="addrmodes" version="1.0"
    xmlns="http://www.imsproject.org/xsd/imscp_rootv1p1p2"
    xmlns:adlcp="http://www.adlnet.org/xsd/adlcp_rootv1p2"
    xmlns:imsmd="http://www.imsglobal.org/xsd/imsmd_rootv1p2p1">
  <metadata>
    <schema>ADL SCORM</schema>
    <schemaversion>1.2</schemaversion>
    <imsmd:lom>
      <imsmd:general>
        <imsmd:title><imsmd:langstring xml:lang="${Language}">${title}</imsmd:langstring></imsmd:title>
        <imsmd:language>${Language}</imsmd:language>
      </imsmd:general>
    </imsmd:lom>
  </metadata>
  <organizations default="addrmodes-organization">
    <organization identifier="addrmodes-organization">
      <title>${title}</title>
      <item identifier="addrmodes-item" identifierref="addrmodes-page" isvisible="true">
        <title>${title}</title>
      </item>
    </organization>
  </organizations>
  <resources>
    <resource identifier="addrmodes-page" type="webcontent" adlcp:scormtype="sco" href="${LaunchPage}">
${listed}    </resource>
  </resources>
</manifest>
`;
}

// Every file of the zip carries this time, so that the same files make the same package.
const FileTime = new Date(2000, 0, 1);

// The package, as the bytes of the zip: `read(name)` gives the bytes of a file of the page's
// folder (a Uint8Array, or a promise of one), or null where it has none.
export async function scormPackage(read) {
    const files = [];
    for (const name of PackagedFiles) {
        const bytes = await read(name);
        if (bytes === null || bytes === undefined) {
            if (Optional.includes(name)) continue;
            throw new Error(`no ${name} among the page's files`);
        }
        // The source maps are not in the package (nor in the one file it may be made from).
        files.push([name, name.endsWith(".js") ? strToU8(withoutSourceMap(strFromU8(bytes))) : bytes]);
    }
    const entries = { [ManifestName]: strToU8(manifest(files.map(([name]) => name))) };
    for (const [name, bytes] of files)
        entries[name] = Compressed.some((end) => name.endsWith(end)) ? [bytes, { level: 0 }] : bytes;
    return zipSync(entries, { level: 6, mtime: FileTime });
}
