/** Path separators would be refused or reinterpreted by the save dialog; long names by some file systems. */
export function cleanFileName(name: string): string {
  return name.replace(/[/\\]/g, '_').slice(0, 100);
}

export function offerDownload(data: Blob, fileName: string): void {
  const address = URL.createObjectURL(data);
  const link = document.createElement('a');
  link.href = address;
  link.download = cleanFileName(fileName);
  link.hidden = true;
  document.body.append(link);
  try {
    link.click();
  } finally {
    link.remove();
    URL.revokeObjectURL(address);
  }
}
