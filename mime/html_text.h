// html_to_text makes HTML into readable plain text for messages that come only as HTML: the text a
// browser would show, without its layout.
#ifndef CORVANE_MIME_HTML_TEXT_H
#define CORVANE_MIME_HTML_TEXT_H

#include <string>
#include <string_view>

namespace mime {

// Returns the text of an HTML document (UTF-8 in, UTF-8 out, LF line ends). Tags are removed;
// comments, scripts, styles and the head are dropped; runs of white space become one blank, as a
// browser shows them, except inside <pre>; <br> ends a line; <p>, <div>, headings, tables' rows,
// lists and <blockquote> stand on lines of their own, a paragraph after a blank line; a list item
// begins with "* "; a link to a web or mail address is followed by that address in angle brackets
// when its text does not show it; character references (&amp;, &#233;, &#xE9; and the common names)
// are decoded. Lines lose their trailing blanks, and no more than one empty line stands between two
// lines of text.
std::string html_to_text(std::string_view html);

}  // namespace mime

#endif
